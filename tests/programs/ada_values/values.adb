procedure Values is
   type Color is (Red, Green, Blue);
   for Color use (Red => 0, Green => 1, Blue => 4);
   type Point is record
      X : Integer;
      Y : Integer;
      Hue : Color;
   end record;
   type Flags is array (1 .. 100) of Boolean;
   type Shifted is array (3 .. 5) of Integer;
   P : Point := (X => 1, Y => 2, Hue => Green);
   F : Flags := (others => False);
   S : Shifted := (10, 20, 30);
   Name : String (1 .. 3) := "abc";
   Letter : Character := 'x';
   pragma Volatile (P);
   pragma Volatile (F);
   pragma Volatile (S);
   pragma Volatile (Name);
   pragma Volatile (Letter);
begin
   P.X := 5;
end Values;
