package body Shapes is
   function Count (S : String; Letter : Character) return Integer is
      Found : Integer := 0;
   begin
      for I in S'Range loop
         if S (I) = Letter then
            Found := Found + 1;
         end if;
      end loop;
      return Found;
   end Count;

   function Serial_Of (Item : Root'Class) return Integer is
   begin
      return Item.Serial;
   end Serial_Of;

   --  The bounds of both dimensions and the first element of the last row, so that a mix-up shows.
   function Corner (M : Matrix) return Integer is
   begin
      return M'Last (1) * 1000 + M'Last (2) * 100 + M (M'Last (1), M'First (2));
   end Corner;
end Shapes;
