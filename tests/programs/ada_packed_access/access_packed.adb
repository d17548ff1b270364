procedure Access_Packed is
   type Small is range -4 .. 3;
   type Smalls is array (1 .. 10) of Small;
   pragma Pack (Smalls);
   type Rows is array (1 .. 3) of Smalls;
   type Smalls_Access is access all Smalls;
   type Nib is mod 16;
   type Pair is record
      A : Nib;
      B : Small;
   end record;
   pragma Pack (Pair);
   type Pairs is array (1 .. 4) of Pair;
   pragma Pack (Pairs);
   type Empty is array (1 .. 0) of Boolean;
   pragma Pack (Empty);
   type Hex is array (Character range 'a' .. 'f') of Boolean;
   pragma Pack (Hex);
   procedure Take (X : Smalls; Y : in out Smalls) is
   begin
      Y (1) := X (2);
   end Take;
   S : aliased Smalls := (1, -1, 2, -4, 3, 0, -2, 1, -3, 2);
   R : Rows := (others => (1, 2, 3, -1, -2, -3, 0, 0, 1, 1));
   P : Smalls_Access := S'Access;
   PP : Pairs := ((1, -1), (2, 2), (15, -4), (0, 3));
   E : Empty;
   X : Hex := ('b' | 'e' => True, others => False);
   pragma Volatile (R);
   pragma Volatile (P);
   pragma Volatile (PP);
   pragma Volatile (E);
   pragma Volatile (X);
begin
   Take (S, S);
end Access_Packed;
