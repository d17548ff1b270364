procedure By_Reference is
   type Small is range -4 .. 3;
   type Smalls is array (1 .. 10) of Small;
   pragma Pack (Smalls);
   type Rows is array (1 .. 3) of Smalls;
   type Numbers is array (1 .. 4) of Integer;
   type Crumb is mod 4;
   type Crumbs is array (1 .. 3) of Crumb;
   pragma Pack (Crumbs);
   type Crumb_Rows is array (1 .. 3) of Crumbs;
   pragma Pack (Crumb_Rows);
   procedure Take (X : Smalls; Y : in out Smalls; N : in out Numbers; Z : in out Rows) is
   begin
      Y (1) := X (2);
      N (1) := 0;
      Z (1) (1) := 0;
   end Take;
   S : Smalls := (1, -1, 2, -4, 3, 0, -2, 1, -3, 2);
   N : Numbers := (10, 20, 30, 40);
   R : Rows := ((1, 2, 3, -1, -2, -3, 0, 0, 1, 1), (0, 0, 0, 0, 0, 0, 0, 0, 0, 0), (3, 3, 3, 3, 3, 3, 3, 3, 3, 3));
   C : Crumb_Rows := ((1, 2, 3), (0, 1, 2), (3, 3, 0));
   After_R : Integer := 77;
   pragma Volatile (S);
   pragma Volatile (N);
   pragma Volatile (R);
   pragma Volatile (C);
   pragma Volatile (After_R);
begin
   Take (S, S, N, R);
end By_Reference;
